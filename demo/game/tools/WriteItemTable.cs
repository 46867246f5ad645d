// Writes the demo game's item table, assets/Config/ItemTable.bytes, as a studio's table tool does:
// the .NET binary serializer over a Dictionary<int, object> of GameData.ItemRecord.
//   mcs -out:GameData.exe WriteItemTable.cs && mono GameData.exe ../assets/Config/ItemTable.bytes
// The program must be named GameData: the records name their assembly, and the game reads that name.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.Serialization.Formatters.Binary;

[assembly: AssemblyVersion("1.0.0.0")]

namespace GameData {

public enum ItemKind { Weapon = 1, Armour, Potion, Scroll, Material }

[Serializable]
public class ItemRecord {
    public int id;
    public string name;
    public double price;
    public ItemKind kind;
}

public static class WriteItemTable {
    static readonly object[][] Items = {
        new object[] {1001, "铁剑", 120.0, ItemKind.Weapon},
        new object[] {1002, "治疗药水", 35.0, ItemKind.Potion},
        new object[] {1003, "古老的钥匙", 500.0, ItemKind.Material},
        new object[] {1004, "皮甲", 80.0, ItemKind.Armour},
        new object[] {1005, "火焰卷轴", 150.0, ItemKind.Scroll},
        new object[] {1006, "精灵长弓", 900.0, ItemKind.Weapon},
        new object[] {1007, "魔法水晶", 260.0, ItemKind.Material},
        new object[] {1008, "木盾", 45.0, ItemKind.Armour},
    };

    public static void Main(string[] args) {
        var table = new Dictionary<int, object>();
        foreach (var item in Items) {
            var record = new ItemRecord {
                id = (int)item[0], name = (string)item[1], price = (double)item[2], kind = (ItemKind)item[3]
            };
            table.Add(record.id, record);
        }
        using (var file = File.Create(args[0]))
            new BinaryFormatter().Serialize(file, table);
    }
}

} // namespace GameData
